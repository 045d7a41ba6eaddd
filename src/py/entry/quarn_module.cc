// Entry point of the extension module _quarn: a module definition with one
// execution step, which makes the importing thread's per-thread data and
// adds the module's classes. Nothing else happens at import; the package's
// own classes are looked up when first needed.
#include <Python.h>

#include "opc/parallel.hh"
#include "py/bind.hh"
#include "py/classes.hh"

namespace {

int module_exec(PyObject* module) noexcept {
  // Made now, while memory is there, rather than on the thread's first
  // exception, where a failure cannot be reported. Where it cannot be made
  // safely now, the runtime makes it on first use.
  (void)quarn::opc::prepare_thread();
  try {
    auto registered = quarn::py::register_all_classes(module);
    if (!registered) {
      std::move(registered.error()).raise();
      return -1;
    }
    return 0;
  } catch (...) {
    quarn::py::raise_cpp_exception();
    return -1;
  }
}

PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&module_exec)},
    {0, nullptr},
};

PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT,
    "_quarn",
    "",
    0,
    nullptr,
    kSlots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__quarn() { return PyModuleDef_Init(&kModule); }
