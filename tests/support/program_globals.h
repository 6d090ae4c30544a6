// The program's globals as they were when the process started, put back
// before each test and each fuzz input. The real program runs once per
// power-on; a test binary runs it hundreds of times in one process, and a
// fuzzer thousands, and without this each run would start from wherever the
// last one left the menus, the line settings, the driver's rings and the quit
// flag.
#pragma once

namespace support {

// Records the initial bytes of every global of namespace program, its
// anonymous namespaces and its functions' static locals, and of the C
// library's data in the PC (a typed line still pending, the open text files),
// on the first call, and writes them back on every call. Call only while no
// CPU runs.
void restore_program_globals();

}  // namespace support
