/*
 * Holds the resource number that the object map uses for the plug-in.
 */
#pragma once
#define IDR_KVTESTPLUGINIMPL 101
