#pragma once

class xr_file_system;

// Creates $logs$ + "terrastitch.log", hands it to the log and prints which mode is in force. The
// file is held until the run ends; while another run holds it, this one writes "terrastitch.2.log"
// (or the next number no run holds, up to 9) and says so. Without $logs$ the console goes on alone.
// The file is opened through the merge's file system.
void open_log_file(const xr_file_system& fs);
