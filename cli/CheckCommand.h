// plovdek check: the verifier's command. argv[0] is "check".
#pragma once

int RunCheckCommand(int argc, char** argv);
