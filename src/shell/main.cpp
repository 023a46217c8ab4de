// The program's entry.
#include "shell/station.h"

int main(int argc, char** argv) { return temberlo::RunStation(argc, argv); }
