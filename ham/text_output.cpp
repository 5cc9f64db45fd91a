#include "ham/text_output.h"

#include <unistd.h>

#include "platform/host/write_all.h"

namespace dad {

TextOutput TextOutput::host() {
    TextOutput output;
    output.fd = STDOUT_FILENO;
    return output;
}

void TextOutput::write(std::string_view text) {
    if (before_text) before_text();
    if (fd < 0) {
        written.append(text);
        return;
    }
    platform::write_all(fd, text);
}

}  // namespace dad
