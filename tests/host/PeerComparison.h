#pragma once

// Times Tessaran against the ring modulators installed as LV2 plug-ins; prints tables. With
// countInstructions, marks each plug-in's processBlock calls for callgrind instead.
int comparePeers (bool countInstructions);
