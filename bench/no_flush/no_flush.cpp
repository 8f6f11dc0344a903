// Preloaded into the tool for the benchmark's flush-free run, and built for nothing else: every call
// that puts files on the disk or starts their writeback returns at once, so the run shows the merge's
// computing alone. No system header is included, so these stand as plain C definitions.
extern "C" {
int fsync(int) { return 0; }
int fdatasync(int) { return 0; }
int syncfs(int) { return 0; }
void sync() {}
int sync_file_range(int, long long, long long, unsigned int) { return 0; }
}
