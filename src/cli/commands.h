#pragma once

// Subcommands of lumagrid-cli. Each takes its own arguments (argv[0] is the subcommand's name) and returns
// the process's exit code: 0 success, 1 a failure while running, 2 a refused input.
int RunInspect(int argc, char** argv);
int RunSend(int argc, char** argv);
int RunGrey(int argc, char** argv);
int RunMonitor(int argc, char** argv);
int RunReport(int argc, char** argv);
int RunCamcheck(int argc, char** argv); // in lumagrid-camcheck
// lumagrid-cli camcheck: runs lumagrid-camcheck in the process's place with the same arguments.
int RunCamcheckProgram(int argc, char** argv);
