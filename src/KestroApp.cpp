#include "KestroApp.h"

#include "applib/managers/Manager.h"

namespace kestro {

KestroApp::KestroApp() = default;

KestroApp::~KestroApp()
{
    Manager::destroyAll();
}

} // namespace kestro
