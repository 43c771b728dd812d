# cmake -DPAGE=<page.1> -DPROGRAM=<name> -DSUMMARY=<one line> -P GermanManPage.cmake
# help2man knows the usage line only by the English "Usage:" and names the sections in
# English. The programs' help is German ("Aufruf: ..." and the description, which Qt's parser
# puts right below it): this turns help2man's page into a German one, the usage on its own
# under ÜBERSICHT, one line of the page per line of the usage, and the rest under
# BESCHREIBUNG. The name line is written here (help2man would take a UTF-8 summary for
# Latin-1), the month in the page's date in German.
file(READ "${PAGE}" page)
string(REPLACE "\"User Commands\"" "\"Benutzerbefehle\"" page "${page}")
string(REPLACE "-" "\\-" summary "${SUMMARY}")
if(NOT page MATCHES "\n\\.SH NAME\n[^\n]*\n")
    message(FATAL_ERROR "${PAGE}: no NAME section")
endif()
string(REPLACE "${CMAKE_MATCH_0}" "\n.SH BEZEICHNUNG\n${PROGRAM} \\- ${summary}\n" page "${page}")
set(month_January Januar)
set(month_February Februar)
set(month_March März)
set(month_May Mai)
set(month_June Juni)
set(month_July Juli)
set(month_October Oktober)
set(month_December Dezember)
if(page MATCHES "\n\\.TH [^\n]* \"([A-Z][a-z]+) [0-9]+\"")
    set(month ${CMAKE_MATCH_1})
    if(DEFINED month_${month})
        string(REPLACE "\"${month} " "\"${month_${month}} " page "${page}")
    endif()
endif()

set(head "\n.SH DESCRIPTION\nAufruf: ")
string(FIND "${page}" "${head}" at)
if(at LESS 0)
    message(FATAL_ERROR "${PAGE}: no usage line (\"Aufruf: ...\") at the start of the help")
endif()
string(SUBSTRING "${page}" 0 ${at} before)
string(LENGTH "${head}" head_length)
math(EXPR rest_at "${at} + ${head_length}")
string(SUBSTRING "${page}" ${rest_at} -1 rest)

# The usage's first line, then (zeko-sim) its continuation lines, which help2man set as an
# indented paragraph (.IP) up to the next paragraph (.PP).
string(FIND "${rest}" "\n" end)
string(SUBSTRING "${rest}" 0 ${end} usage)
math(EXPR end "${end} + 1")
string(SUBSTRING "${rest}" ${end} -1 rest)
if(rest MATCHES "^\\.IP\n")
    string(FIND "${rest}" "\n.PP\n" end)
    string(SUBSTRING "${rest}" 4 ${end} more) # (the length runs past ".IP\n": cut below)
    math(EXPR more_length "${end} - 4")
    string(SUBSTRING "${rest}" 4 ${more_length} more)
    string(REPLACE "\n" "\n.br\n" more "${more}")
    string(APPEND usage "\n.br\n${more}")
    math(EXPR end "${end} + 5")
    string(SUBSTRING "${rest}" ${end} -1 rest)
elseif(rest MATCHES "^\\.PP\n")
    string(SUBSTRING "${rest}" 4 -1 rest)
endif()
file(WRITE "${PAGE}" "${before}\n.SH ÜBERSICHT\n${usage}\n.SH BESCHREIBUNG\n${rest}")
