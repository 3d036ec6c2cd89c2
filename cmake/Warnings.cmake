# Warnings are errors on our own code only; third-party headers come in as SYSTEM.
function(korvel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wshadow -Wnon-virtual-dtor -Wpedantic)
  # g++ 12 at -O3 reports -Wrestrict inside libstdc++'s string concatenation (a known false positive).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-error=restrict)
  endif()
endfunction()
