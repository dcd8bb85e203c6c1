#pragma once

#include <QString>

namespace anchortrawler::companion {

struct QtEngineModule;

// Loads the Qt engine's module once, when it is first asked for: beside the program (a build
// tree), else where the package installs it relative to the program's folder.
class QtEngineModuleLoader {
public:
    // Null when it cannot be loaded; why() says why.
    const QtEngineModule *module();
    const QString &why() const { return m_why; }

private:
    bool m_tried = false;
    const QtEngineModule *m_module = nullptr;
    QString m_why;
};

} // namespace anchortrawler::companion
