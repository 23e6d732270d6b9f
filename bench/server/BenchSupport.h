// Shared pieces of the server benchmarks: a child erp-appserver, timing and percentiles.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <chrono>
#include <string>
#include <vector>

namespace serverbench {

class AppServer
{
public:
    AppServer(const QString &databaseUrl, const QStringList &extraArgs = {});
    ~AppServer();
    int port() const { return port_; }
    qint64 pid() const { return process_.processId(); }

private:
    QProcess process_;
    int port_ = 0;
};

// Sends request on a connected socket and reads one HTTP response (Content-Length framed).
// Returns the response size, or -1 on failure.
long exchangeHttp(int fd, const std::string &request, std::string &buffer);
int connectLoopback(int port);

// VmRSS and VmHWM (the peak since start or since resetPeakRss) of a process, in bytes.
long long residentBytes(qint64 pid);
long long peakResidentBytes(qint64 pid);
void resetPeakRss(qint64 pid);

// url when given; otherwise a SQLite demo database (schema and demo data) made in folder.
QString demoDatabaseUnlessGiven(const QString &url, const QString &folder);
struct MunicipalityKey
{
    QString pais, estado, municipio;
};
// The first count municipalities (in key order) that no supplier serves.
std::vector<MunicipalityKey> unservedMunicipalities(const QString &url, int count);

double percentile(std::vector<double> values, double p);
double secondsSince(std::chrono::steady_clock::time_point start);

} // namespace serverbench
