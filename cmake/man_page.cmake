# A manual page as installed: its .TH line given the date and the package's version, which
# the footer shows, and the page gzipped without a time stamp of its own.
#   cmake -DPAGE=<tree>/docs/man/x.1 -DOUT=<build>/man/x.1.gz -DDATE=2027-01-03
#         -DSOURCE="kavro-sysop-tools 1.0.0" -DGZIP=/usr/bin/gzip -P man_page.cmake
file(READ ${PAGE} text)
string(REGEX MATCH "^\\.TH [^ ]+ [0-9] \"[^\"]*\" \"[^\"]*\"" heading "${text}")
if(NOT heading)
  message(FATAL_ERROR "${PAGE} does not begin with .TH NAME SECTION \"DATE\" \"SOURCE\"")
endif()
string(REGEX REPLACE "^(\\.TH [^ ]+ [0-9]) \"[^\"]*\" \"[^\"]*\"" "\\1 \"${DATE}\" \"${SOURCE}\"" text "${text}")
string(REGEX REPLACE "\\.gz$" "" plain ${OUT})
file(WRITE ${plain} "${text}")
execute_process(COMMAND ${GZIP} -9 -n -c ${plain} OUTPUT_FILE ${OUT} COMMAND_ERROR_IS_FATAL ANY)
