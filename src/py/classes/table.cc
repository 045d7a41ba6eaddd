// Tables, their rows, columns and cells.
#include "py/classes.hh"

namespace quarn::py {

constinit ClassDef kTableClass = handle_class("Table", nullptr);
constinit ClassDef kColumnClass = handle_class("Column", nullptr);
constinit ClassDef kColumnCollectionClass = handle_class("ColumnCollection", nullptr);
constinit ClassDef kRowClass = handle_class("Row", nullptr);
constinit ClassDef kRowCollectionClass = handle_class("RowCollection", nullptr);
constinit ClassDef kCellClass = handle_class("Cell", nullptr);
constinit ClassDef kPyRowIteratorClass = iterator_class("PyRowIterator");
constinit ClassDef kPyColumnIteratorClass = iterator_class("PyColumnIterator");

PyResult<void> register_table_classes(PyObject* module) {
  static ClassDef* const kClasses[] = {
      &kTableClass,         &kColumnClass, &kColumnCollectionClass,
      &kRowClass,           &kRowCollectionClass, &kCellClass,
  };
  return add_classes(module, kClasses);
}

}  // namespace quarn::py
