# The program's own version, where its file version reader looks for it (the
# ELF package metadata note), so that its inventory row and the offer's
# comparison see it.
function(vz_program_version_note target)
  target_link_options(${target} PRIVATE
    "SHELL:-Xlinker '--package-metadata={\"type\":\"deb\",\"name\":\"vazazezaduz\",\"version\":\"${PROJECT_VERSION}\"}'")
endfunction()
