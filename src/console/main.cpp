/*
 * Passes the arguments to programMain and returns its exit status.
 */
#include "console/program.h"

int main(int argc, char** argv) { return cw::programMain(argc, argv); }
