# Applied per target so that third-party headers pulled in as SYSTEM stay quiet.
function(orvane_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(ORVANE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(ORVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Line tables are all a sanitizer report needs; full debug information made every test executable
  # (each links the whole app) about 300 MB.
  add_compile_options(-g1)
endif()
# Every test executable carries the whole app: compressed debug sections keep build trees small.
add_link_options(LINKER:--compress-debug-sections=zlib)
