#pragma once
// What the companion screens (filter, automatic, export) need of the main screen CMP08100, so that
// they depend on this small interface instead of the main screen's class.
#include <functional>

class TADOIBQuery;
class TNetConnection;

class TFornCmpExtraLink {
public:
    // The municipality list of the upper grid; the filter reads its parameters.
    virtual TADOIBQuery *MunicipioQuery() = 0;
    // Closes the municipality list, lets setParameters fill its parameters and opens it again.
    virtual void ReopenMunicipio(const std::function<void(TADOIBQuery &)> &setParameters) = 0;
    // The connection to the server module; the automatic and export dialogs call through it.
    virtual TNetConnection *ServerConnection() = 0;
    // Verificar as its button does it: empties the supplier cache and reloads the municipality.
    virtual void Verificar() = 0;

protected:
    ~TFornCmpExtraLink() = default;
};

// The main screen while it exists, otherwise nullptr.
TFornCmpExtraLink *FornCmpExtraLink();
