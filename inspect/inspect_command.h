#pragma once

// The whole inspector: options, folder look-up, loading, summaries, checks, map, output. Returns
// the exit status: 0 when every check holds, 1 when one fails, 2 on a usage error or unreadable input.
int run_inspect(int argc, const char* const* argv);
