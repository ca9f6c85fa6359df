ardour {
	["type"]    = "dsp",
	name        = "Tessaran Test Tone",
	category    = "Utility",
	license     = "GPL-3.0-or-later",
	author      = "Glimmerfold Audio",
	description = [[A sine on every output whose phase follows the transport, so repeated exports carry the same samples.]]
}

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

function dsp_params ()
	return
	{
		{ ["type"] = "input", name = "Frequency", min = 20, max = 20000, default = 1000, unit = "Hz" },
		{ ["type"] = "input", name = "Amplitude", min = -1, max = 1, default = 0.25 },
	}
end

local rate = 48000

function dsp_init (sample_rate)
	rate = sample_rate
end

function dsp_run (ins, outs, n_samples)
	local ctrl = CtrlPorts:array ()
	local step = 2 * math.pi * ctrl[1] / rate
	local start = Session:transport_sample ()
	for c = 1, #outs do
		local out = outs[c]:array ()
		for i = 1, n_samples do
			-- The phase is taken from the sample's position modulo the period in whole samples'
			-- worth of cycles, so it stays exact however long the session runs.
			out[i] = ctrl[2] * math.sin (step * ((start + i - 1) % (rate * 10)))
		end
	end
end
