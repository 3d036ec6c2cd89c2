# Warnings are errors on our own code only; third-party headers come in as SYSTEM.
function(korvel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wshadow -Wnon-virtual-dtor -Wpedantic)
endfunction()
