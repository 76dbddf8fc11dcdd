// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli.h"

// The process exit status is whatever runCli returns for these arguments.
int main(int argc, char** argv) { return zjig::cli::runCli(argc, argv); }
