# xs_make_link(original link): a symbolic link, made safely while another configuration of the
# same build folder makes it too (two starts of the main job at once). file(CREATE_LINK)
# replaces a link by removing it first, and two at once failed with "File exists"; here the
# link is made under a name of its own and renamed over the old one (rename replaces it at
# once), and left alone when it already points there.
function(xs_make_link original link)
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} current)
    if(current STREQUAL original)
      return()
    endif()
  endif()
  # (string(RANDOM) is seeded from the system's random source: each process picks its own name.)
  string(RANDOM LENGTH 16 tag)
  file(CREATE_LINK ${original} ${link}.${tag} SYMBOLIC)
  file(RENAME ${link}.${tag} ${link})
endfunction()
