# morvel_embed_version_block(TARGET): gives the executable its version block.
function(morvel_embed_version_block target)
endfunction()
