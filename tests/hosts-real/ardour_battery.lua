-- Tessaran in Ardour 7, headless (ardour7-lua, Dummy backend). Environment:
--   TSR_FORMAT  LV2 or VST3
--   TSR_RATE    sample rate of the session
--   TSR_OUT     folder for the session and the exports
--   TSR_PHASE   list:   scan, list and latency at this rate, nothing saved
--               create: a session with the test tone and the plug-in; bounces with the defaults,
--                       with a parameter set through the host, and loud; saved and closed
--               reopen: the saved session again; a bounce, the bypass null test; saved and closed
-- Prints "CHECK ok|FAIL what" lines for the caller to count, "EXPORT name folder" for each
-- bounce it analyses, and "LIST", "LATENCY" and "NOTE" lines for the log.
--
-- Each phase is its own process with at most one export object: Ardour 7.3 corrupts its heap when
-- Lua collects a second export object, or one from a session that has closed.

local format = os.getenv ("TSR_FORMAT")
local rate = tonumber (os.getenv ("TSR_RATE"))
local out = os.getenv ("TSR_OUT")
local phase = os.getenv ("TSR_PHASE")
local uri = "https://glimmerfold.audio/plugins/tessaran"
local exportPreset = "6d0f7a52-4d0c-4c55-9a35-7e3b1f2b7a10" -- written by run.sh into the temporary HOME
local seconds = 2

local function check (ok, what)
	print (string.format ("CHECK %s %s [%s %d Hz %s]", ok and "ok" or "FAIL", what, format, rate, phase))
end

local function near (a, b, tolerance) return a ~= nil and b ~= nil and math.abs (a - b) <= tolerance end

AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_device_name ("Silence")
AudioEngine:set_sample_rate (rate)
AudioEngine:set_buffer_size (256)
check (AudioEngine:start (false) == 0, "the Dummy backend starts")

local kind = format == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
local session = nil
if phase == "reopen" then
	session = load_session (out .. "/session", "battery")
else
	session = create_session (out .. "/session-" .. phase, "battery", rate)
end
assert (session, "no session")

local function addTrack (name, amplitude)
	local track = session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
	local tone = ARDOUR.LuaAPI.new_luaproc (session, "Tessaran Test Tone")
	assert (not tone:isnil (), "the test tone script is not installed")
	track:add_processor_by_index (tone, 0, nil, true)
	ARDOUR.LuaAPI.set_processor_param (tone, 1, amplitude)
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

local function set (c, value)
	c:set_value (value, PBD.GroupControlDisposition.NoGroup)
	ARDOUR.LuaAPI.usleep (100000)
end

local exporter = nil
local function bounce (name)
	local folder = out .. "/export-" .. name
	os.execute ("mkdir -p '" .. folder .. "'")
	exporter = exporter or session:simple_export ()
	exporter:set_folder (folder)
	exporter:set_range (0, seconds * rate)
	local preset = exporter:set_preset (exportPreset)
	local outputs = preset and exporter:check_outputs ()
	local ran = outputs and exporter:run_export ()
	check (ran, string.format ("export %s runs (preset %s, outputs %s)", name, tostring (preset), tostring (outputs)))
	print ("EXPORT " .. name .. " " .. folder)
end

local function finish (save)
	if save then
		session:save_state ("", false, false, false, false, false)
	end
	exporter = nil
	collectgarbage ()
	close_session ()
	print ("DONE " .. phase)
end

if phase == "list" or phase == "create" then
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

	local track, tone = addTrack ("Tessaran", 0.25)
	local plugin = ARDOUR.LuaAPI.new_plugin (session, format == "LV2" and uri or "Tessaran", kind, "")
	check (not plugin:isnil (), "the plug-in loads")
	if plugin:isnil () then
		finish (false)
		return
	end
	track:add_processor_by_index (plugin, 1, nil, true)
	ARDOUR.LuaAPI.usleep (200000)
	local latency = plugin:signal_latency ()
	print (string.format ("LATENCY %s %d Hz: %d samples", format, rate, latency))
	check (latency == math.floor (0.0015 * rate + 0.5), "latency is 1.5 ms (" .. latency .. " samples)")
	if phase == "list" then
		finish (false)
		return
	end

	local frequency = control (plugin, "ringFrequency", "Ring Carrier Frequency")
	local output = control (plugin, "masterOutput", "Master Output")
	check (frequency ~= nil and output ~= nil, "the host offers Ring Carrier Frequency and Master Output")

	-- The defaults; a parameter set through the host, which moves the spectrum; then a full-scale
	-- input pushed 12 dB further, which the limiter must hold under its ceiling.
	bounce ("defaults")
	set (frequency, frequencyValue (200))
	check (near (frequency:get_value (), frequencyValue (200), 1e-4), "the host's control holds the value it set")
	bounce ("ring200")
	set (output, outputValue (12))
	ARDOUR.LuaAPI.set_processor_param (tone, 1, 1.0)
	bounce ("loud")
	set (output, outputValue (0))
	ARDOUR.LuaAPI.set_processor_param (tone, 1, 0.25)
	finish (true)
	os.execute ("mv '" .. out .. "/session-create' '" .. out .. "/session'")
	return
end

-- reopen: the sound and the host's view of the values survive the save.
local track = session:route_by_name ("Tessaran"):to_track ()
local plugin = track:nth_plugin (1)
check (not plugin:isnil () and plugin:name () == "Tessaran", "the reopened session has the plug-in")
local frequency = control (plugin, "ringFrequency", "Ring Carrier Frequency")
ARDOUR.LuaAPI.usleep (300000)
if format == "VST3" then
	check (near (frequency:get_value (), frequencyValue (200), 1e-3), "the reopened host's control reads Ring Carrier Frequency 200 Hz")
else
	-- Ardour 7.3 keeps an LV2 property's value only while it has set it itself: it neither saves
	-- it with the session nor takes the values the plug-in reports. The state is checked through
	-- the audio here and through jalv, which loads the state Ardour saved.
	print (string.format ("NOTE the reopened Ardour shows ringFrequency %g; the plug-in's state holds 200 (see the reopened bounce)", frequency:get_value ()))
end
bounce ("reopened")

-- Bypass where the host offers it: a second track with the same tone, negated, cancels the first
-- exactly when the bypassed plug-in passes its input through unchanged (Ardour aligns the two
-- tracks for the plug-in's latency). Active, the two do not cancel.
addTrack ("Reference", -0.25)
plugin:deactivate ()
ARDOUR.LuaAPI.usleep (100000)
bounce ("bypassed-null")
plugin:activate ()
ARDOUR.LuaAPI.usleep (100000)
bounce ("active-null")
finish (true)
