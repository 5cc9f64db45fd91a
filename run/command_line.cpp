#include "run/command_line.h"

#include <array>
#include <string_view>

#include "base/dos_primitives.h"
#include "base/run_exits.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/letter_case.h"

namespace rastova {

namespace {

constexpr int rom_text_length = 201;

constexpr int unchanged = -1;

struct DisplayWord {
    std::string_view word;
    DisplayOption option;
    std::string_view name;
    int grey_shades = unchanged;
    int ham_display = unchanged;
    int no_keypress = unchanged;
};

constexpr std::string_view tandy_name = "Tandy 1000";
constexpr std::string_view no_display = " No Display";

// Compared in this order; a match replaces the compared text by the display
// name, so no later entry can match after it.
constexpr std::array<DisplayWord, 12> display_words{{
    {"V", DisplayOption::vga, "VGA"},
    {"VG", DisplayOption::vga, "VGA 256 Shades Of Grey", 1},
    {"EG", DisplayOption::ega, "VGA/EGA 64 Shades Of Grey", 1},
    {"E", DisplayOption::ega, "EGA"},
    {"V2", DisplayOption::vga16, "VGA/EGA 16/256"},
    {"C", DisplayOption::cga, "CGA"},
    {"H", DisplayOption::hercules, "Hercules 720x348"},
    {"M", DisplayOption::mono, "MONO 640x350"},
    {"T", DisplayOption::ega, tandy_name},
    {"", DisplayOption::standard, "Default", unchanged, 0},
    {"D", DisplayOption::standard, "Default", unchanged, 1},
    {"/NK", DisplayOption::standard, "Default", unchanged, 1, 1},
}};

constexpr std::array<std::string_view, 19> usage_lines{{
    "Usage: RASTOVA DPIIfile[.LBM] [C][H][E][T][V][V2][EG][VG][/NK]",
    "       RASTOVA AmigaFile.DAD [AmigaFile.IFF] [V][V2][VG] [D][ND][/NK]",
    "Where:",
    "C  - CGA",
    "H  - Hercules",
    "E  - EGA",
    "T  - Tandy 1000**",
    "V  - VGA*",
    "V2 - EGA/VGA 16 out of 256k*",
    "EG - EGA/VGA 16 Shades Of Grey*",
    "VG - VGA 256 Shades Of Grey*",
    "D  - Display Amiga DAD/IFF files*",
    "ND - No Display of Amiga DAD/IFF files",
    "/NK - No keypress needed at conclusion - for batch file converts",
    "* These modes require a VGA or S-VGA board",
    "** This mode requires a Tandy 1000",
    "(Default is closest screen mode of file)",
    "A beep will sound when the LBM file is done displaying",
    "And another when the GIF file has been created",
}};

// The command tail as typed, leading blanks dropped.
std::string typed_command_tail(const platform::Program& program) {
    std::string raw = program.command_tail();
    size_t first = raw.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    size_t end = raw.find_first_of(std::string_view("\r\0", 2), first);
    return raw.substr(first, end == std::string::npos ? std::string::npos : end - first);
}

std::string word(const std::string& tail, int number) {
    int16_t start = 0;
    int16_t length = 0;
    find_field(tail, " ", number, start, length);
    return length > 0 ? tail.substr(start - 1, length) : std::string();
}

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

void derive_names(RunState& state, const std::string& first_word) {
    if (ends_with(first_word, ".LBM") || ends_with(first_word, ".IFF") || ends_with(first_word, ".DAD")) {
        state.picture_path = first_word;
        state.gif_path = first_word.substr(0, first_word.size() - 4) + ".GIF";
    } else {
        state.picture_path = first_word + ".LBM";
        state.gif_path = first_word + ".GIF";
    }
}

void apply_display_word(RunState& state, const std::string& second_word) {
    state.display_name = second_word;
    for (const auto& entry : display_words) {
        if (state.display_name != entry.word) continue;
        state.display_option = entry.option;
        state.display_name = entry.name;
        if (entry.grey_shades != unchanged) state.grey_shades = entry.grey_shades;
        if (entry.ham_display != unchanged) state.ham_display = entry.ham_display;
        if (entry.no_keypress != unchanged) state.no_keypress = entry.no_keypress;
        return;
    }
}

void apply_third_word(RunState& state, const std::string& third_word) {
    if (third_word == "D") {
        state.ham_display = 1;
        state.no_display_note.clear();
    }
    if ((ends_with(state.picture_path, "DAD") && third_word.empty()) || third_word == "ND") {
        state.ham_display = 0;
        state.no_display_note = no_display;
    }
    if (state.display_option == DisplayOption::standard && third_word.empty()) {
        state.ham_display = 1;
        state.no_display_note.clear();
    }
    if (third_word == "/NK") state.no_keypress = 1;
}

constexpr std::string_view folder_ends = "\\/:";

std::string last_component(const std::string& name) { return name.substr(name.find_last_of(folder_ends) + 1); }

// With -o the GIF goes into that folder under the name it would have had.
std::string placed_in_output_folder(const RunState& state, const std::string& gif_name) {
    return state.output_folder.empty() ? gif_name : state.output_folder + last_component(gif_name);
}

// The picture's and the GIF's names as typed (the GIF's in the case of its
// picture), so that the files are found in exactly that case first.
void remember_typed_names(const RunState& state, std::string_view typed_word, platform::DosFiles& files) {
    const std::string picture = std::string(typed_word) + state.picture_path.substr(typed_word.size());
    files.remember_spelling(state.picture_path, picture);
    const std::string gif = state.output_folder.empty()
                                ? platform::cased_like(state.gif_path, picture)
                                : platform::cased_like(last_component(state.gif_path), last_component(picture));
    files.remember_spelling(platform::upper_cased(placed_in_output_folder(state, state.gif_path)),
                            placed_in_output_folder(state, gif));
}

}  // namespace

void show_usage(platform::Console& console) {
    for (auto line : usage_lines) console.print_line(line);
}

void read_command_line(RunState& state, platform::Machine& machine) {
    const std::string typed_tail = typed_command_tail(machine.program);
    state.command_tail = platform::upper_cased(typed_tail);
    if (state.command_tail.empty()) {
        show_usage(machine.console);
        machine.diagnostics.report({}, "no picture named; the usage screen says what to give");
        throw EndRun{true};
    }
    derive_names(state, word(state.command_tail, 1));
    remember_typed_names(state, word(typed_tail, 1), machine.files);
    state.gif_path = placed_in_output_folder(state, state.gif_path);
    apply_display_word(state, word(state.command_tail, 2));
    if (state.display_name == tandy_name) {
        tandy_check(state, machine);
        if (!state.tandy_present) {
            machine.console.print_line("Tandy mode not available");
            machine.diagnostics.report("T", "this machine is no Tandy 1000 (its ROM text holds no TANDY)");
            throw GoToClosingSequence{};
        }
    }
    apply_third_word(state, word(state.command_tail, 3));
    if (word(state.command_tail, 4) == "/NK") state.no_keypress = 1;
}

void tandy_check(RunState& state, platform::Machine& machine) {
    std::string text;
    for (int offset = 0; offset < rom_text_length; ++offset)
        text += static_cast<char>(machine.video.read(platform::video_segment::rom_text, static_cast<uint16_t>(offset)));
    state.tandy_present = platform::upper_cased(text).find("TANDY") != std::string::npos;
}

}  // namespace rastova
