// The firmwares' main functions as the host build names them: on the host a
// firmware runs inside a test or tool whose own main comes first.
#pragma once

int txunitMain();
int rxunitMain();
