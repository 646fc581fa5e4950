#include "foundation/inifile.h"

#include "platform/profilestring.h"

namespace {
// The buffer the value is read into: 254 characters and the terminating NUL.
constexpr int kValueBuffer = 255;
} // namespace

QString cInifile::value() const
{
    const platform::ProfileString r =
        platform::GetPrivateProfileString(m_section, m_key, m_default, m_path, kValueBuffer);
    m_wasCut = r.cut;
    m_wasFound = r.found;
    return r.text;
}
