#!/bin/sh
# A browser that starts but never answers on its pipe.
exec sleep 60
