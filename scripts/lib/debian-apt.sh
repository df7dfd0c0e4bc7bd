# Sourced by the scripts that fetch Debian packages of another release or
# architecture than the machine's own: Linux 5.10 from bullseye, arm64
# kernel headers, the arm64 libraries of the cross-built tests. Each setup
# is private: a sources list derived from the machine's own
# (derive_sources.py), apt's lists, cache and an empty dpkg status under a
# folder of the build tree, passed to apt with -o options. The system's
# lists, cache and installed packages are never touched; nothing is
# installed: packages are downloaded and unpacked with dpkg-deb -x.
#
#   debian_apt DIR SUITE ARCH...   sets up DIR for the Debian release SUITE
#                                  (the first ARCH native, the others foreign),
#                                  fetches its lists once and fills the
#                                  array apt_opts for apt-get and apt-cache
#   debian_apt_fetch DEST PKG...   downloads PKG (name[:arch][=version]) into
#                                  DEST unless its .deb is there already;
#                                  refreshes the lists once when one is
#                                  missing; fails when one cannot be had
#   debian_apt_have DEST PKG...    true when every PKG is in DEST already
#   debian_apt_deb DEST PKG        prints the .deb file of PKG in DEST
#   debian_apt_closure PKG...      prints PKG and every package they depend on
#                                  as name:arch=version, nothing counting as
#                                  installed (Recommends left out)

debian_apt() { # dir, suite, native architecture, foreign architectures...
	local dir=$1 suite=$2 arch=$3
	shift 3
	local archs=$arch a
	for a in "$@"; do archs+=",$a"; done
	mkdir -p "$dir/parts" "$dir/lists/partial" "$dir/cache/archives/partial" "$dir/prefs" "$dir/state"
	[ -e "$dir/state/status" ] || : >"$dir/state/status"
	# A changed source or architecture set starts the lists afresh.
	{
		python3 "$(dirname "${BASH_SOURCE[0]}")/derive_sources.py" "$suite"
		echo "# architectures $archs"
	} >"$dir/parts/debian.sources.new"
	if ! cmp -s "$dir/parts/debian.sources.new" "$dir/parts/debian.sources"; then
		mv "$dir/parts/debian.sources.new" "$dir/parts/debian.sources"
		find "$dir/lists" -maxdepth 1 -type f -name '*_*' -delete
	else
		rm -f "$dir/parts/debian.sources.new"
	fi
	apt_opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$dir/parts"
		-o Dir::Etc::Preferences=/dev/null -o "Dir::Etc::PreferencesParts=$dir/prefs"
		-o "Dir::State::Lists=$dir/lists" -o "Dir::State::status=$dir/state/status"
		-o "Dir::State::extended_states=$dir/state/extended_states"
		-o "Dir::Cache=$dir/cache" -o Dir::Cache::pkgcache=pkgcache.bin -o Dir::Cache::srcpkgcache=srcpkgcache.bin
		-o "APT::Architecture=$arch" -o "APT::Architectures=$archs"
		-o APT::Sandbox::User=root)
	compgen -G "$dir/lists/*_Packages*" >/dev/null || debian_apt_update
}

debian_apt_update() {
	apt-get "${apt_opts[@]}" update -qq >/dev/null
}

debian_apt_deb() { # destination, package: prints the .deb file already there
	local name ver arch
	# name[:arch][=version] -> the file apt-get download writes
	name=${2%%[:=]*}
	ver='*'; [[ "$2" == *=* ]] && ver=${2#*=}
	arch='*'; [[ "$2" == *:* ]] && { arch=${2#*:}; arch=${arch%%=*}; }
	compgen -G "$1/${name}_${ver//:/%3a}_${arch}.deb" ||
		compgen -G "$1/${name}_${ver//:/%3a}_all.deb"
}

debian_apt_have() { # destination, packages...: all of them there already?
	local dest=$1 p
	shift
	for p in "$@"; do
		debian_apt_deb "$dest" "$p" >/dev/null || return 1
	done
}

debian_apt_fetch() { # destination, packages...
	local dest=$1 p want=()
	shift
	mkdir -p "$dest"
	for p in "$@"; do
		debian_apt_deb "$dest" "$p" >/dev/null || want+=("$p")
	done
	[ ${#want[@]} -eq 0 ] && return 0
	(cd "$dest" && apt-get "${apt_opts[@]}" download -qq "${want[@]}" 2>/dev/null) || {
		debian_apt_update
		(cd "$dest" && apt-get "${apt_opts[@]}" download -qq "${want[@]}" 2>/dev/null)
	}
}

debian_apt_closure() { # packages...
	local sim=(apt-get "${apt_opts[@]}" install -s -qq --no-install-recommends "$@")
	local out
	out=$("${sim[@]}" 2>/dev/null) || { debian_apt_update; out=$("${sim[@]}"); }
	# "Inst libc6 (2.36-9+deb12u15 Debian-Security:12/oldstable-security [arm64])"
	sed -n 's/^Inst \([^ ]*\) (\([^ ]*\) [^[]*\[\([a-z0-9]*\)\].*/\1:\3=\2/p' <<<"$out" | sed 's/:all=/=/'
}
