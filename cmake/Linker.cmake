# lld links the large sanitizer test programs several times faster than the default linker, which mostly
# copies their debug information. It is used where the compiler can call it (the setup installs it).
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld KORVEL_HAVE_LLD)
if(KORVEL_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()
