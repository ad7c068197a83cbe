// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program on the real machine: options, devices, the station, the exit status.
namespace cw {
int programMain(int argc, char** argv);
}
