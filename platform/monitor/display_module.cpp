#include "platform/monitor/display_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

namespace {

namespace fs = std::filesystem;

// The program's own folder, as the kernel knows it (symbolic links resolved).
fs::path program_folder() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : program.parent_path();
}

// Beside the program (a build folder), then the installation's folder as
// seen from the installed program (any prefix), then as configured.
std::vector<fs::path> candidate_files() {
    std::vector<fs::path> files;
    const auto add = [&files](const fs::path& folder) {
        const fs::path file = (folder / display_module::file_name).lexically_normal();
        for (const fs::path& known : files)
            if (known == file) return;
        files.push_back(file);
    };
    if (const fs::path folder = program_folder(); !folder.empty()) {
        add(folder);
        add(folder / RASTOVA_MODULE_DIR_FROM_PROGRAM);
    }
    add(RASTOVA_MODULE_DIR);
    return files;
}

const display_module::Table* table_in(const fs::path& file, std::string& why) {
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        why = ::dlerror();
        return nullptr;
    }
    const auto entry = reinterpret_cast<display_module::EntryPoint>(::dlsym(handle, display_module::entry_point));
    const display_module::Table* table = entry ? entry() : nullptr;
    if (table != nullptr && table->version == display_module::interface_version) return table;
    why = file.string() + ": a display module of another build";
    ::dlclose(handle);
    return nullptr;
}

const display_module::Table* load(Diagnostics& diagnostics) {
    std::string reasons;
    for (const fs::path& file : candidate_files()) {
        std::error_code error;
        if (!fs::exists(file, error)) continue;
        std::string why;
        if (const display_module::Table* table = table_in(file, why)) return table;
        reasons += "; " + why;
    }
    if (reasons.empty()) {
        for (const fs::path& file : candidate_files())
            reasons += (reasons.empty() ? "not found at " : ", ") + file.string();
    } else {
        reasons.erase(0, 2);
    }
    diagnostics.report(display_module::file_name, reasons + "; no picture is drawn and no screen file written");
    return nullptr;
}

}  // namespace

const display_module::Table* display_module_table(Diagnostics& diagnostics) {
    static const display_module::Table* const table = load(diagnostics);
    return table;
}

}  // namespace platform
