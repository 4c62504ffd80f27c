#pragma once
// Unpacking of an update archive (tar, optionally compressed) into a fresh
// folder. Refused, with Erro_Atualizacao(Motivo_Falha::Arquivo): entries
// with ".." components or absolute paths, symbolic links whose target is not
// a plain relative path (absolute, or with a ".." component: through other
// links of the archive such a target can reach out of the folder), hard links
// that leave it, device files, FIFOs and sockets, archives of more than
// DESEMPACOTA_MAX_ENTRADAS entries and archives unpacking to more than
// DESEMPACOTA_MAX_BYTES. Set-user-ID, set-group-ID and group/other write bits
// are dropped.

#include <cstdint>
#include <filesystem>
#include <string>

constexpr std::uint64_t DESEMPACOTA_MAX_BYTES = 2ull * 1024 * 1024 * 1024;
constexpr std::size_t DESEMPACOTA_MAX_ENTRADAS = 10000;

// `destino` must exist and be empty. On a refusal it is left with whatever was
// unpacked before; the caller removes it.
void Desempacota(const std::string& arquivo, const std::filesystem::path& destino);

// The checks on one entry path, apart for tests: the relative path the entry
// may be unpacked to ("" for the archive's own root "./"), or an exception.
std::string Caminho_Seguro(const std::string& caminho);

// May a symbolic link point at `alvo`? Only a relative path without "..":
// followed from anywhere inside the folder, it and every chain of such links
// stay below the link's own folder.
bool Alvo_Link_Simples(const std::string& alvo);
