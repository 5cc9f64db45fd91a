// The programs' texts and names are code page 437 bytes; the host's are
// UTF-8, ASCII alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Code page 437 to UTF-8 and back (characters without a code page 437 form
// become "?").
std::string cp437_to_utf8(std::string_view cp437);
std::string utf8_to_cp437(std::string_view utf8);

// A blank inside a command-line argument travels in the command tail as
// the byte 255, which no typed name holds and which shows as a blank; the
// mapping gives the host a blank for it. A host name with a character that
// code page 437 lacks (or a broken UTF-8 sequence, or the no-break space
// that 255 stands for elsewhere) has no DOS form, so that no name is ever
// taken for another.
constexpr char carried_blank = '\xFF';
constexpr const char* no_dos_form_reason =
    "holds a character that code page 437 lacks, so no DOS name can hold it; rename the file, or link to it";
std::optional<std::string> dos_name_from_host(std::string_view utf8);
std::string host_name_from_dos(std::string_view cp437);

}  // namespace platform
