#pragma once

// Times Tessaran against the ring modulators installed as LV2 plug-ins; prints a table.
int comparePeers();
