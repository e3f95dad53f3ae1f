#pragma once
// A shared library opened at run time, and its functions taken by name: the sound outputs use
// the system's sound libraries where they are installed and do without them where not.
namespace calcmeter {

class RunTimeLibrary {
 public:
  // Opens the library, resolving every function now. A library found stays open for the rest of
  // the program: a sound library may leave threads of its own behind.
  explicit RunTimeLibrary(const char* file);

  // Sets `function` to the library's function `name`: false, and a null `function`, when the
  // library or the function is missing.
  template <class Function>
  bool take(Function& function, const char* name) const {
    function = reinterpret_cast<Function>(symbol(name));
    return function != nullptr;
  }

 private:
  void* symbol(const char* name) const;

  void* handle_;
};

// A library's table of functions, loaded on the first call and kept: `takeAll` takes them from
// the opened library and says whether it found every one. Null when it did not. One table per
// Table type.
template <class Table>
const Table* loadedTable(const char* file, bool (*takeAll)(const RunTimeLibrary& library, Table& table)) {
  static const struct Loaded {
    Table table{};
    bool complete = false;
  } loaded = [&] {
    Loaded l;
    l.complete = takeAll(RunTimeLibrary(file), l.table);
    return l;
  }();
  return loaded.complete ? &loaded.table : nullptr;
}

}  // namespace calcmeter
