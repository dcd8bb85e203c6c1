#include "engine/SessionToken.h"

#include "pagescripts/SessionToken.h"

namespace anchortrawler::engine {

QString randomSessionToken() {
    return QString::fromStdString(pagescripts::randomSessionToken());
}

} // namespace anchortrawler::engine
