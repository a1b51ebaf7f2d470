# Writes the page's index.html from its source with what the build knows:
#   cmake -DSOURCE=index.html -DOUTPUT=page/index.html -DWASM=page/quexal.wasm
#         -DWASM_NOSIMD=page/quexal-nosimd.wasm
#         -DPAGE_URL=https://example.org/quexal/ -P fill_page.cmake
# @WASM_BYTES@ and @WASM_NOSIMD_BYTES@ become the two WebAssembly programs'
# sizes (the download's progress counts against them), @PAGE_URL@ the address the page is served from, for the link
# previews' picture (empty: relative to the page).
file(SIZE ${WASM} WASM_BYTES)
file(SIZE ${WASM_NOSIMD} WASM_NOSIMD_BYTES)
configure_file(${SOURCE} ${OUTPUT} @ONLY)
