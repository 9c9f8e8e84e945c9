#include "phone/VaultPaths.h"

#include <QFile>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path toPath(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QString fromPath(const fs::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

bool under(const QString& canonicalVault, const QString& resolved)
{
    if (resolved == canonicalVault)
        return true;
    const QString prefix =
        canonicalVault.endsWith(QLatin1Char('/')) ? canonicalVault : canonicalVault + QLatin1Char('/');
    return resolved.startsWith(prefix);
}

} // namespace

std::optional<QString> VaultPaths::canonical(const QString& vault)
{
    if (vault.isEmpty() || vault.contains(QChar(0)))
        return std::nullopt;
    std::error_code error;
    const fs::path resolved = fs::canonical(toPath(vault), error);
    if (error || !fs::is_directory(resolved, error) || error)
        return std::nullopt;
    return fromPath(resolved);
}

std::optional<QString> VaultPaths::inside(const QString& canonicalVault, const QString& rel)
{
    if (rel.startsWith(QLatin1Char('/')) || rel.contains(QChar(0)))
        return std::nullopt;
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(toPath(canonicalVault) / toPath(rel), error);
    if (error)
        return std::nullopt;
    const QString out = fromPath(resolved);
    if (!under(canonicalVault, out))
        return std::nullopt;
    return out;
}

bool VaultPaths::contains(const QString& canonicalVault, const QString& path)
{
    if (path.contains(QChar(0)))
        return false;
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(toPath(path), error);
    return !error && under(canonicalVault, fromPath(resolved));
}
