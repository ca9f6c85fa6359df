-- Tessaran in Ardour 7, headless (ardour7-lua, Dummy backend): one step of the battery per run.
-- Environment:
--   TSR_FORMAT  LV2 or VST3
--   TSR_RATE    sample rate
--   TSR_OUT     folder for the session and the bounces
--   TSR_STEP    list      a new session at this rate: scan, list, load, latency; nothing kept
--               create    the battery's session: the test tone and the plug-in on a track; saved
--               defaults  bounce with the plug-in's defaults
--               ring200   Ring Carrier Frequency set to 200 Hz through the host; bounced; saved
--               loud      a full-scale tone and Master Output +12 dB; bounced; not saved
--               reopened  the saved session as it opens: the host's view, a bounce
--               bypassed-null, active-null
--                         a second track plays the tone negated; the plug-in's own bypass set
--                         through the host, or the plug-in active; bounced
--               preset    LV2: a factory preset applied from Ardour's own preset list; bounced
--               user-preset
--                         LV2: the saved sound kept as an Ardour user preset, a factory preset
--                         applied, then the user preset again; bounced
-- Prints "CHECK ok|FAIL what" lines for the caller to count, "LIST", "LATENCY" and "NOTE" lines
-- for the log, "BOUNCE" as its export starts and "DONE" as its last line.
--
-- One bounce per run: Ardour 7.3's headless export corrupts its heap now and then (seen with no
-- plug-in and with only Ardour's own loaded, more often with every further export in one
-- process), so the caller runs each step in a process of its own and runs a step again when
-- Ardour dies of that crash before "DONE".

local format = os.getenv ("TSR_FORMAT")
local rate = tonumber (os.getenv ("TSR_RATE"))
local out = os.getenv ("TSR_OUT")
local step = os.getenv ("TSR_STEP")
-- "clean-" before bypassed-null or active-null (or any step that opens the session): that step, on the saved session after
-- run.sh has set the plug-in's state in it to Clean (the quality is no parameter: a host only
-- restores it). Its bounce goes where the step's own goes; run.sh moves it aside.
local clean = string.sub (step, 1, 6) == "clean-"
if clean then step = string.sub (step, 7) end
local uri = "https://glimmerfold.audio/plugins/tessaran"
local exportPreset = "6d0f7a52-4d0c-4c55-9a35-7e3b1f2b7a10" -- written by run.sh into the temporary HOME
local seconds = 2

local function check (ok, what)
	print (string.format ("CHECK %s %s [%s %d Hz %s]", ok and "ok" or "FAIL", what, format, rate, step))
end

local function near (a, b, tolerance) return a ~= nil and b ~= nil and math.abs (a - b) <= tolerance end

-- Ends the run without Lua collecting Ardour's objects after their session has gone.
local function finish (session, save)
	if save then
		session:save_state ("", false, false, false, false, false)
	end
	close_session ()
	print ("DONE " .. step)
	io.stdout:flush ()
	os.exit (0, false)
end

AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_device_name ("Silence")
AudioEngine:set_sample_rate (rate)
AudioEngine:set_buffer_size (256)
check (AudioEngine:start (false) == 0, "the Dummy backend starts")

local kind = format == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
local session
if step == "list" or step == "create" then
	session = create_session (out .. (step == "list" and "/session-list-" .. rate or "/session"), "battery", rate)
else
	session = load_session (out .. "/session", "battery")
end
assert (session, "no session")

local function addTrack (name, amplitude, delay)
	local track = session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
	local tone = ARDOUR.LuaAPI.new_luaproc (session, "Tessaran Test Tone")
	assert (not tone:isnil (), "the test tone script is not installed")
	track:add_processor_by_index (tone, 0, nil, true)
	ARDOUR.LuaAPI.set_processor_param (tone, 1, amplitude)
	ARDOUR.LuaAPI.set_processor_param (tone, 2, delay or 0)
	return track, tone
end

-- Parameters as the host shows them: LV2 properties by URI, VST3 parameters by name (normalised).
local function control (p, lv2Id, vst3Name)
	local automatable = p:to_insert ():to_automatable ()
	for param in automatable:all_automatable_params ():iter () do
		local c = automatable:automation_control (param, false)
		if (format == "LV2" and c:name () == "property-" .. uri .. ":" .. lv2Id) or (format == "VST3" and c:name () == vst3Name) then
			return c
		end
	end
	return nil
end

-- The host's values for the two parameters the battery sets.
local function frequencyValue (hz)
	if format == "LV2" then return hz end
	return ((hz - 0.1) / 19999.9) ^ 0.18159783 -- the parameter's skewed range, normalised
end
local function outputValue (dB)
	if format == "LV2" then return dB end
	return (dB + 24.0) / 36.0
end

-- The plug-in's bypass as the host drives it: the LV2 port "Enabled" (1 runs, 0 bypasses) or the
-- VST3 parameter "Bypass" (1 bypasses).
local function bypassControl (insert)
	local automatable = insert:to_automatable ()
	for param in automatable:all_automatable_params ():iter () do
		if param:type () == ARDOUR.AutomationType.PluginAutomation then
			local label = insert:plugin (0):parameter_label (param:id ())
			if label == "Enabled" or label == "Bypass" then
				return automatable:automation_control (param, false), label
			end
		end
	end
	return nil, nil
end

local function set (c, value)
	c:set_value (value, PBD.GroupControlDisposition.NoGroup)
	ARDOUR.LuaAPI.usleep (100000)
end

local function bounce ()
	local folder = out .. "/export-" .. step
	os.execute ("rm -rf '" .. folder .. "' && mkdir -p '" .. folder .. "'")
	exporter = session:simple_export () -- global: never collected
	exporter:set_folder (folder)
	exporter:set_range (0, seconds * rate)
	local preset = exporter:set_preset (exportPreset)
	local outputs = preset and exporter:check_outputs ()
	-- Tells the caller a crash from here on may be Ardour's own export crash.
	print ("BOUNCE " .. step)
	io.stdout:flush ()
	local ran = outputs and exporter:run_export ()
	check (ran, string.format ("the bounce runs (preset %s, outputs %s)", tostring (preset), tostring (outputs)))
end

-- What Ardour holds for some LV2 parameters: the value its control reads, and the default it took
-- from the description. Ardour 7.3 starts a property's control at 0, whatever lv2:default says,
-- takes no value the plug-in reports (patch:Set with a float), and saves no value for it with the
-- session; the plug-in's own state carries the sound.
local function showHeld (p, when)
	if format ~= "LV2" then return end
	local defaults = { ringFrequency = 440, amDepth = 100, amFrequency = 5, ringMix = 100, limiterMode = 1, masterOutput = 0 }
	local described = true
	for _, id in ipairs ({ "ringFrequency", "amDepth", "amFrequency", "ringMix", "limiterMode", "masterOutput" }) do
		local c = control (p, id, "")
		if c then
			print (string.format ("HELD Ardour %s: %s reads %g (the default it took from the description: %g)", when, id, c:get_value (), c:desc ().normal))
			described = described and near (c:desc ().normal, defaults[id], 1e-3)
		else
			described = false
		end
	end
	check (described, "Ardour takes every default from the description (lv2:default)")
end

if step == "list" or step == "create" then
	-- Scan and list: what Ardour's plug-in manager knows about the plug-in.
	local listed = nil
	for info in ARDOUR.LuaAPI.list_plugins ():iter () do
		if info.name == "Tessaran" and info.type == kind then listed = info end
	end
	check (listed ~= nil, "the plug-in manager lists Tessaran")
	if listed then
		print (string.format ("LIST %s: name %s, maker %s, category %s, audio %d in %d out, MIDI %d in",
		       format, listed.name, listed.creator, listed.category, listed.n_inputs:n_audio (),
		       listed.n_outputs:n_audio (), listed.n_inputs:n_midi ()))
		check (listed.creator == "Glimmerfold Audio", "the maker is Glimmerfold Audio")
		check (string.find (listed.category, "Modulat") ~= nil, "the category names it a modulator")
		check (listed.n_inputs:n_audio () == 2 and listed.n_outputs:n_audio () == 2, "stereo in, stereo out")
	end

	local track = addTrack ("Tessaran", 0.25)
	local plugin = ARDOUR.LuaAPI.new_plugin (session, format == "LV2" and uri or "Tessaran", kind, "")
	check (not plugin:isnil (), "the plug-in loads")
	if plugin:isnil () then
		finish (session, false)
	end
	track:add_processor_by_index (plugin, 1, nil, true)
	ARDOUR.LuaAPI.usleep (200000)
	local latency = plugin:signal_latency ()
	print (string.format ("LATENCY %s %d Hz: %d samples", format, rate, latency))
	check (latency == math.floor (0.0015 * rate + 0.5), "latency is 1.5 ms (" .. latency .. " samples)")
	check (control (plugin, "ringFrequency", "Ring Carrier Frequency") ~= nil and control (plugin, "masterOutput", "Master Output") ~= nil,
	       "the host offers Ring Carrier Frequency and Master Output")
	if format == "LV2" and step == "create" then
		-- The factory presets in Ardour's preset list, and what its controls hold on a fresh instance.
		local presets = 0
		local ok, list = pcall (function () return listed:get_presets (false) end)
		if ok and list then
			for preset in list:iter () do
				if string.find (preset.uri, uri .. "/preset/", 1, true) == 1 then presets = presets + 1 end
			end
		end
		print (string.format ("PRESETS Ardour lists %d factory presets", presets))
		check (presets == 35, "Ardour's preset list holds the 35 factory presets")
		ARDOUR.LuaAPI.usleep (500000)
		showHeld (plugin, "fresh")
	end
	finish (session, step == "create")
end

local route = session:route_by_name ("Tessaran")
assert (not route:isnil (), "the session has no Tessaran track")
local plugin = route:nth_plugin (1)
check (not plugin:isnil () and plugin:name () == "Tessaran", "the session opens with the plug-in")
local tone = route:nth_plugin (0)
local frequency = control (plugin, "ringFrequency", "Ring Carrier Frequency")
local output = control (plugin, "masterOutput", "Master Output")
ARDOUR.LuaAPI.usleep (300000)
if clean then
	-- Clean reports its filters' delay on top of the look-ahead; Ardour aligns by what it is told.
	local latency = plugin:signal_latency ()
	print (string.format ("LATENCY %s %d Hz Clean: %d samples", format, rate, latency))
	check (latency > math.floor (0.0015 * rate + 0.5), "Clean reports more than the 1.5 ms look-ahead (" .. latency .. " samples)")
end

if step == "defaults" then
	bounce ()
elseif step == "ring200" then
	set (frequency, frequencyValue (200))
	check (near (frequency:get_value (), frequencyValue (200), 1e-4), "the host's control holds the value it set")
	bounce ()
	finish (session, true)
elseif step == "loud" then
	set (output, outputValue (12))
	ARDOUR.LuaAPI.set_processor_param (tone, 1, 1.0)
	bounce ()
elseif step == "reopened" then
	if format == "VST3" then
		check (near (frequency:get_value (), frequencyValue (200), 1e-3), "the reopened host's control reads Ring Carrier Frequency 200 Hz")
	else
		-- Ardour 7.3 keeps an LV2 property's value only while it has set it itself: it neither
		-- saves it with the session nor takes the values the plug-in reports. The state is checked
		-- through the bounce here and through jalv, which loads the state Ardour saved.
		print (string.format ("NOTE the reopened Ardour shows ringFrequency %g; the plug-in's state holds 200 (see the bounce)", frequency:get_value ()))
		showHeld (plugin, "reopened")
	end
	bounce ()
elseif step == "preset" then
	-- A factory preset from Ardour's own list (LV2: the bundle's presets); the bounce tells.
	local chosen = plugin:to_insert ():plugin (0):preset_by_label ("Voice - Robot Grit")
	check (chosen ~= nil and chosen.uri == uri .. "/preset/voice-robot-grit", "Ardour finds \"Voice - Robot Grit\" in its preset list")
	check (chosen ~= nil and plugin:to_insert ():plugin (0):load_preset (chosen), "Ardour applies the preset")
	ARDOUR.LuaAPI.usleep (300000)
	showHeld (plugin, "after the preset")
	bounce ()
elseif step == "user-preset" then
	-- Ardour's own user preset holds the whole state: it brings the saved sound back over a factory preset.
	local lv2 = plugin:to_insert ():plugin (0)
	local mine = lv2:save_preset ("Tessaran battery")
	check (mine ~= nil and mine.uri ~= "", "Ardour saves a user preset")
	local factory = lv2:preset_by_label ("Voice - Robot Grit")
	check (factory ~= nil and lv2:load_preset (factory), "Ardour applies a factory preset")
	ARDOUR.LuaAPI.usleep (200000)
	mine = lv2:preset_by_label ("Tessaran battery")
	check (mine ~= nil and lv2:load_preset (mine), "Ardour applies its user preset again")
	ARDOUR.LuaAPI.usleep (300000)
	bounce ()
elseif step == "bypassed-null" or step == "active-null" then
	-- The plug-in's own bypass, set through the host: a second track plays the same tone, negated
	-- and delayed by the latency the plug-in reports, and cancels the first exactly when the
	-- bypassed plug-in passes its input through unchanged but for that delay. (Ardour reads a
	-- track's recorded material ahead for a plug-in's latency, but cannot for a tone generated
	-- before it, so the reference carries the delay itself.) Active, the two do not cancel.
	local latency = plugin:signal_latency ()
	print (string.format ("NOTE the reference tone is delayed by the plug-in's latency, %d samples", latency))
	addTrack ("Reference", -0.25, latency)
	if step == "bypassed-null" then
		-- Disabling the insert sets the plug-in's bypass control (LV2: the port designated
		-- lv2:enabled; VST3: the bypass parameter) and keeps running the plug-in. Deactivating
		-- it instead would take the plug-in out: Ardour would copy the input itself.
		local insert = plugin:to_insert ()
		local bypass, label = bypassControl (insert)
		insert:enable (false)
		ARDOUR.LuaAPI.usleep (100000)
		local bypassed = bypass and bypass:get_value () == (label == "Bypass" and 1 or 0)
		check (bypass ~= nil and bypassed and not insert:enabled () and insert:active (),
		       string.format ("the host bypasses the plug-in through its own %s control (now %s), keeping it running",
		                      tostring (label), bypass and tostring (bypass:get_value ()) or "none"))
	end
	ARDOUR.LuaAPI.usleep (100000)
	bounce ()
end
finish (session, false)
