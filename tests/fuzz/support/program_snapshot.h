// The program's globals as they were when the process started, put back
// before each fuzz input. The real program runs once per power-on; a fuzzer
// runs it thousands of times in one process, and without this every input
// would start from wherever the last one left the menus, the line settings
// and the quit flag.
#pragma once

namespace fuzz {

// Records the initial bytes of every global of namespace program (the first
// call) and writes them back (every call). Call only while no CPU runs.
void restore_program_globals();

}  // namespace fuzz
