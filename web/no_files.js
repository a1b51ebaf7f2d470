// The page has no files: the demo's gfx folder is absent, so every picture
// is the built-in one. Without a file system, the C library's calls would
// otherwise take a stub's undefined result for a success.
mergeInto(LibraryManager.library, {
  __syscall_stat64: function(path, buf) { return -{{{ cDefine('ENOENT') }}}; },
  __syscall_lstat64: function(path, buf) { return -{{{ cDefine('ENOENT') }}}; },
  __syscall_open: function(path, flags, varargs) { return -{{{ cDefine('ENOENT') }}}; },
});
