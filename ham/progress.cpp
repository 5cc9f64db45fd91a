#include "ham/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/host/write_all.h"

namespace dad {

namespace {

constexpr const char* back_to_start = "\r";
constexpr const char* erase_to_end = "\x1b[K";
constexpr size_t unknown_width = 80;

// A line that wraps could not be redrawn in place: it stops short of the edge.
size_t line_room(int fd) {
    winsize size{};
    const size_t columns = ::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : unknown_width;
    return columns - 1;
}

}  // namespace

Progress Progress::host() {
    Progress progress;
    if (::isatty(STDERR_FILENO)) progress.fd = STDERR_FILENO;
    return progress;
}

void Progress::found(size_t count) { found_so_far += count; }

void Progress::converting(std::string_view name) {
    if (fd < 0 || found_so_far < 2) return;
    std::string line = "dad: " + std::to_string(done) + " of " + std::to_string(found_so_far) + " done, converting ";
    line.append(name);
    draw(std::move(line));
}

void Progress::frames(std::string_view name, size_t frames_done, size_t frame_count) {
    if (fd < 0 || frame_count < long_animation_frames || frames_done % frames_a_redraw != 0) return;
    std::string line = "dad: ";
    line.append(name);
    draw(line + ": frame " + std::to_string(frames_done) + " of " + std::to_string(frame_count));
}

void Progress::draw(std::string line) {
    const size_t room = line_room(fd);
    if (line.size() > room) line.resize(room);
    platform::write_all(fd, back_to_start + line + erase_to_end);
    shown = true;
}

void Progress::converted() { ++done; }

void Progress::clear() {
    if (!shown) return;
    platform::write_all(fd, std::string(back_to_start) + erase_to_end);
    shown = false;
}

}  // namespace dad
