#pragma once

// The language codes the settings record stores and g_Lang holds.
constexpr int kEnglish = 1;
constexpr int kChinese = 2;
