/*
 * Opens a log file under $logs$, moving on to numbered names while other runs hold the earlier
 * ones, and hands it to the shared log. The file travels inside a sink that owns the writer and
 * forwards each call to it, so the writer lives as long as the sink. When no file opens, the log
 * gets a null sink.
 */
#include "core/xr_log_file.h"

#include <memory>
#include <string>
#include <utility>

#include "core/xr_file_system.h"
#include "core/xr_file_writer.h"
#include "core/xr_log.h"
#include "core/xr_log_sink.h"
#include "core/xr_platform.h"

namespace {
constexpr const char* k_log_name = "terrastitch";
// Runs at once into one game beyond this many write their lines to the console only.
constexpr unsigned k_numbered_logs = 9;

class log_file_sink final : public xr_log_sink {
public:
	explicit log_file_sink(std::unique_ptr<xr_file_writer> file) : file_(std::move(file)) {}
	bool try_write(const void* data, size_t size) override { return file_->try_write(data, size); }
	bool try_tell(uint64_t& pos) const override { return file_->try_tell(pos); }
	bool try_cut(uint64_t size) override { return file_->try_cut(size); }

private:
	std::unique_ptr<xr_file_writer> file_;
};
}

void open_log_file(const xr_file_system& fs)
{
	std::unique_ptr<xr_file_writer> file;
	std::string name = k_log_name;
	bool all_held = false;
	if (fs.find_alias("$logs$")) {
		// The log another run is writing stays whole: this run writes the first numbered one no run
		// holds.
		for (unsigned n = 2; !(file = fs.open_writer("$logs$", name + ".log", write_mode::in_place)); ++n) {
			// n is one ahead of the name just tried: terrastitch.9 fails at n = 10, the first n
			// past 9, so the loop ends with name still at .9 for the last message.
			all_held = xr_platform::last_error() == xr_platform::io_error::in_use && n > k_numbered_logs;
			if (xr_platform::last_error() != xr_platform::io_error::in_use || all_held)
				break;
			name = std::string(k_log_name) + "." + std::to_string(n);
		}
	}
	// Taken before the move below, which leaves file null.
	const bool has_file = file != nullptr;
	xr_log::instance().open(has_file ? std::make_unique<log_file_sink>(std::move(file)) : nullptr);
	if (has_file)
		log_progress("log started (console and %s.log)", name.c_str());
	else
		log_progress("log started (console only)");
	if (has_file && name != k_log_name)
		log_msg("%s.log is being written by another run; this run's log is %s.log", k_log_name, name.c_str());
	if (all_held)
		log_msg("%s.log to %s.log are all being written by other runs", k_log_name, name.c_str());
}
