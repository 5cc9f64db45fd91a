#include "platform/dos/dos_names.h"

#include <utility>

#include "platform/dos/letter_case.h"
#include "platform/host/code_page.h"

namespace platform {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// DOS wildcard matching of one part (name or extension): "*" takes the rest
// of the part; "?" takes one character, or none at the end of the part.
bool part_matches(std::string_view pattern, std::string_view text) {
    size_t t = 0;
    for (char p : pattern) {
        if (p == '*') return true;
        if (p == '?') {
            if (t < text.size()) ++t;
            continue;
        }
        if (t >= text.size() || lower_ascii(p) != lower_ascii(text[t])) return false;
        ++t;
    }
    return t == text.size();
}

std::pair<std::string_view, std::string_view> split_extension(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {name, {}};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
    return true;
}

std::string folded(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) c = lower_ascii(c);
    return lower;
}

std::vector<std::string> split_components(std::string_view text) {
    std::vector<std::string> components;
    std::string current;
    for (char c : text) {
        if (is_separator(c)) {
            if (!current.empty()) components.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) components.push_back(std::move(current));
    return components;
}

bool begins_with_folders(const std::vector<std::string>& components, const std::vector<std::string>& folders) {
    if (folders.size() > components.size()) return false;
    for (size_t i = 0; i < folders.size(); ++i)
        if (!same_ignoring_case(folders[i], components[i])) return false;
    return true;
}

DosName parse_dos_name(std::string_view text, char current_drive) {
    DosName name;
    name.drive = current_drive;
    if (text.size() >= 2 && text[1] == ':') {
        name.drive = upper_ascii(text[0]);
        text.remove_prefix(2);
    }
    name.rooted = !text.empty() && is_separator(text.front());
    name.names_a_directory = text.empty() || is_separator(text.back());
    name.components = split_components(text);
    return name;
}

std::optional<std::string> host_to_dos_directory(const std::filesystem::path& folder) {
    std::string dos;
    for (const std::string& component : split_components(folder.string())) {
        std::optional<std::string> name = dos_name_from_host(component);
        if (!name) return std::nullopt;
        if (!dos.empty()) dos += '\\';
        dos += *name;
    }
    return dos;
}

bool wildcard_matches(std::string_view pattern, std::string_view name) {
    auto [pattern_base, pattern_extension] = split_extension(pattern);
    auto [base, extension] = split_extension(name);
    return part_matches(pattern_base, base) && part_matches(pattern_extension, extension);
}

std::string cased_like(std::string_view name, std::string_view model) {
    auto [stem, extension] = split_extension(name);
    auto [model_stem, model_extension] = split_extension(model);
    std::string result(same_ignoring_case(stem, model_stem) ? model_stem : stem);
    if (name.find('.') == std::string_view::npos) return result;
    result += '.';
    // Letter by letter, and past the model's end as its last letter was.
    bool upper = true;
    for (size_t i = 0; i < extension.size(); ++i) {
        if (i < model_extension.size()) {
            const char m = model_extension[i];
            if (lower_ascii(m) != upper_ascii(m)) upper = m == upper_ascii(m);
        }
        result += upper ? upper_ascii(extension[i]) : lower_ascii(extension[i]);
    }
    return result;
}

}  // namespace platform
