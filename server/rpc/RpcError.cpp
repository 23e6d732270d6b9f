/*
 * Maps an error code to a fixed user-facing text, which callers use when they have nothing more
 * specific to say. The texts are string literals, so the returned pointer stays valid and must not
 * be freed.
 */
#include "server/rpc/RpcError.h"

namespace appserver {

const char *defaultRpcMessage(int code)
{
    switch (code) {
    case kParseError: return "Requisição inválida: o conteúdo não é um JSON válido.";
    case kInvalidRequest: return "Requisição inválida.";
    case kMethodNotFound: return "Método desconhecido no servidor de aplicação.";
    case kInvalidParams: return "Parâmetros inválidos.";
    case kDatabaseUnavailable: return "Banco de dados indisponível. Tente novamente em instantes.";
    case kRowConflict: return "O registro já existe ou não é aceito pelo banco de dados.";
    case kRowChanged: return "O registro foi alterado ou excluído por outro usuário. Atualize os dados e tente novamente.";
    case kUnauthorized: return "Acesso não autorizado ao servidor de aplicação.";
    case kRequestTooLarge: return "Requisição grande demais para o servidor de aplicação.";
    case kAnswerTooLarge: return "A resposta passa do tamanho máximo de um pacote de dados.";
    // kInternalError has no case of its own and lands here with any unlisted code, so a new code
    // shows this text until it gets a case.
    default: return "Erro interno do servidor de aplicação.";
    }
}

} // namespace appserver
