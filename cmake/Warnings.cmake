# Warnings are errors on our own code only; third-party headers come in as SYSTEM.
function(korvel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wshadow -Wnon-virtual-dtor -Wpedantic)
  # g++ 12's optimiser reports -Wrestrict, -Warray-bounds and -Wmaybe-uninitialized inside libstdc++'s
  # string and vector code after inlining, and -Wmismatched-new-delete on a coroutine frame that Asio
  # allocates and frees with its own operators (known false positives); they stay warnings there.
  # It also reports members left out of a designated initialiser although they have default values;
  # description records of the widget kit are written that way on purpose.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-error=restrict -Wno-error=array-bounds
                                             -Wno-error=maybe-uninitialized -Wno-error=mismatched-new-delete
                                             -Wno-missing-field-initializers)
    # In a unity build every source is an included file, and g++ then takes a type that refers to a
    # file's unnamed namespace (a coroutine frame, a test fixture) for a header's mistake.
    if(CMAKE_UNITY_BUILD)
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()
