/*
 * Passes the command line to horalux::Main and returns its result.
 */
#include "Horalux.h"

int main(int argc, char** argv) { return horalux::Main(argc, argv); }
